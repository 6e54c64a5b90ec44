#pragma once

#include "history/ReasonCode.h"

#include <string>
#include <string_view>
#include <utility>

// Why a file was not moved, or what a note on the run tells: the words
// people read and the code the history keeps beside them, given together
// where the failure is found, so that rewording the one leaves the other.
struct FailureReason {
    std::string Words;
    CodedReason Code;
};

// The system's text of error (strerror, or its like on another system).
std::string ErrorWords(int error);

// A step that failed on its own: "<words>".
inline FailureReason StepFailed(ReasonName code, std::string_view words)
{
    return {std::string(words), Coded(code)};
}

// A step that failed for an error of the mover's own naming: "<words>: <error>".
inline FailureReason StepFailed(ReasonName code, std::string_view words, std::string errorName, std::string error)
{
    std::string told = std::string(words) + ": " + error;
    return {std::move(told), Coded(code, {std::move(errorName), std::move(error)})};
}

// A step that failed for the system's error: "<words>: <the system's text>".
inline FailureReason StepFailed(ReasonName code, std::string_view words, int error)
{
    return StepFailed(code, words, ErrorName(error), ErrorWords(error));
}
