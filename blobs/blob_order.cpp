#include "blobs/blob_order.h"

#include <algorithm>

namespace brimlet {

int orderBlobs(const RegionStats* regions, int regionCount, int minimumArea, int capacity,
               int32_t* order) noexcept {
  int candidates = 0;
  for (int32_t id = 0; id < regionCount; ++id) {
    if (regions[id].area >= minimumArea) {
      order[candidates++] = id;
    }
  }
  // Numbers are unique, so this is a strict total order and the result does
  // not depend on the sort's stability.
  const auto before = [regions](int32_t a, int32_t b) {
    return regions[a].area != regions[b].area ? regions[a].area > regions[b].area : a < b;
  };
  const int kept = std::min(candidates, capacity);
  // A heap over the first `kept`: in place, no allocation.
  std::partial_sort(order, order + kept, order + candidates, before);
  return kept;
}

}  // namespace brimlet
