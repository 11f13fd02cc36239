#pragma once

#include <Qt>

// The item-data role under which both lists keep each cell's tag.
inline constexpr int ABTagRole = Qt::UserRole + 1;
