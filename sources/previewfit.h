#pragma once
// The preview's fitting rule: the size at which a w × h picture is drawn in a cw × ch area.

#include <QSize>

// The picture keeps its proportions, fills the area's width (w > h) or height (w <= h) and
// falls back to the other side when it would overflow; small pictures are enlarged alike.
// Each derived side is truncated. An empty picture or area gives an empty size.
QSize FitPreview(int w, int h, int cw, int ch);
