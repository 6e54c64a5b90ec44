#pragma once

#include <QtGlobal>

#include <optional>

// A number that grows while the process of that id does anything at all: its
// processor time and its input and output (on Windows its operations of
// every kind, renames among them). Nothing when the process cannot be looked
// at. Only its changes tell something, never its value.
std::optional<quint64> ProcessWork(qint64 processId);
