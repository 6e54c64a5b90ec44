#pragma once

#include <functional>
#include <sys/types.h>
#include <vector>

// Copies size bytes of in to out, keeping holes: only the data regions are
// copied and the file is given its full size, so a sparse file stays sparse.
// keepGoing is asked between pieces; the copy stops (false, errno ECANCELED)
// when it says no. A large copy goes to the disk while it is made, so a write
// error can end it too. useCopyRange is cleared for the rest of the run once the
// kernel cannot copy between these file systems.
bool CopyFileData(int in, int out, off_t size, std::vector<char> &buffer, bool &useCopyRange,
                  const std::function<bool()> &keepGoing);

// Outcome of copying the extended attributes (ACLs included) of a file.
enum class AttributesCopied {
    All,
    NotHeld, // the target file system cannot hold some of them
    Failed   // errno says why
};

// Copies the extended attributes of in to out, as mv does: user attributes
// and ACLs must arrive; security and trusted ones are copied where allowed.
AttributesCopied CopyExtendedAttributes(int in, int out);
