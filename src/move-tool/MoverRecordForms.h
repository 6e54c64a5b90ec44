#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The kinds of the mover's records and the number of fields of each (see
// docs/mover-records.md): the one vocabulary that the mover writes its
// records in and that the program reads them by.
enum class MoverRecordKind { Run, Moved, MovedAs, WouldMove, WouldMoveAs, Left, Clash, Failed, Notice, Done };

struct MoverRecordForm {
    MoverRecordKind Kind;
    std::string_view Word;  // the record's first field
    std::size_t FieldCount; // after the word
};

// In the order of MoverRecordKind.
inline constexpr std::array<MoverRecordForm, 10> MoverRecordForms{{
    {MoverRecordKind::Run, "run", 3},
    {MoverRecordKind::Moved, "moved", 2},
    {MoverRecordKind::MovedAs, "moved-as", 3},
    {MoverRecordKind::WouldMove, "would-move", 2},
    {MoverRecordKind::WouldMoveAs, "would-move-as", 3},
    {MoverRecordKind::Left, "left", 2},
    {MoverRecordKind::Clash, "clash", 1},
    {MoverRecordKind::Failed, "failed", 2},
    {MoverRecordKind::Notice, "notice", 1},
    {MoverRecordKind::Done, "done", 4},
}};

constexpr const MoverRecordForm &FormOf(MoverRecordKind kind)
{
    return MoverRecordForms[static_cast<std::size_t>(kind)];
}

// The form whose word this is; null for a word that names no kind.
constexpr const MoverRecordForm *FormOfWord(std::string_view word)
{
    for (const MoverRecordForm &form : MoverRecordForms)
        if (form.Word == word)
            return &form;
    return nullptr;
}

// Why a file was left, the second field of a left record.
inline constexpr std::string_view LeftInUseWord = "in-use";
inline constexpr std::string_view LeftTooNewWord = "too-new";
inline constexpr std::string_view LeftInFutureWord = "future";
