// What the tests of lan-sim's logic share.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "sim.h"

// The position of the camera named id in the simulator's configuration.
inline std::size_t cameraIndex(const lansim::Simulator &sim, const std::string &id) {
  for (std::size_t i = 0; i < sim.size(); ++i)
    if (sim.camera(i).id == id) return i;
  ADD_FAILURE() << "no camera " << id;
  return 0;
}
