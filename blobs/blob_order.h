#ifndef BRIMLET_BLOBS_BLOB_ORDER_H
#define BRIMLET_BLOBS_BLOB_ORDER_H

#include <cstdint>

#include "blobs/run_labelling.h"

namespace brimlet {

// Chooses the regions to report and orders them: only regions of at least
// minimumArea pixels, largest first, regions of equal area in the raster
// order of their first pixels (which is their numbering), and of those the
// first `capacity`.  Writes their numbers to order (room for regionCount)
// and returns how many are kept.  Allocates nothing.
int orderBlobs(const RegionStats* regions, int regionCount, int minimumArea, int capacity,
               int32_t* order) noexcept;

}  // namespace brimlet

#endif
