#pragma once
// The five skins: each a palette and a small style sheet over Fusion, applied to the whole program.
#include <QStringList>

QStringList SkinNames();
// Makes skin `index` (0..4) the look of every window and message box; nothing happens when it already is.
void ApplySkin(int index);
// The skin applied last; -1 before the first.
int CurrentSkin();
