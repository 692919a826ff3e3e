// A generated dense city as an OpenStreetMap extract, for the renderer's
// frame rates: a grid of blocks with streets of every road class, about
// 20,000 buildings, parks, a wood, a river, a railway, land uses and a
// coast along its southern edge.
#pragma once

#include <string>

namespace nav::bench {

// False when the file cannot be written.
bool WriteDenseCityOsm(const std::string& path, int blocks = 40);

}  // namespace nav::bench
