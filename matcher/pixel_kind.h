#ifndef BRIMLET_MATCHER_PIXEL_KIND_H
#define BRIMLET_MATCHER_PIXEL_KIND_H

#include <cstdint>

namespace brimlet {

// What the match found at a pixel of the left view.
enum PixelKind : uint8_t {
  measured,    // a match with evidence: unique, consistent both ways, fixed by its window or confirmed by the fill
  hidden,      // seen by the left camera only: a nearer surface hides it from the right
  mismatched,  // the two views' winners disagree
  unsure,      // no clear winner (the second best is nearly as good)
  propagated,  // a clear winner, both views agreeing, where the pixel's own window says little about a
               // horizontal shift (flat, or varying only up and down): the paths carried it in, and it
               // counts as measured only where the fill from measured pixels of its surface agrees
};

}  // namespace brimlet

#endif
