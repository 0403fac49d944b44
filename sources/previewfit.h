#pragma once
// The preview's fitting rule: the size at which a w × h picture is drawn in a cw × ch area.

#include <QSize>

// The picture keeps its proportions, fills the area's width (w > h) or height (w <= h) and
// falls back to the other side when it would overflow; small pictures are enlarged alike.
// Each derived side is truncated. An empty picture or area gives an empty size.
QSize FitPreview(int w, int h, int cw, int ch);

// The coarsest of libjpeg's scaled decodings (1/8, 1/4, 1/2, else full size) at which a w × h
// picture still comes out at least as large as `fitted` in both directions (libjpeg rounds each
// side up), so that the preview decodes no more than it shows. A picture no larger than
// `fitted` is decoded at full size (1); an empty `fitted` (nothing shown) takes 8.
int PreviewScaleDenominator(int w, int h, QSize fitted);
