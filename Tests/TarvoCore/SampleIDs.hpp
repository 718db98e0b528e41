#pragma once

#include "Platform/UUID.hpp"

namespace tarvo {

inline const UUID workspace = *UUID::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");

}  // namespace tarvo
