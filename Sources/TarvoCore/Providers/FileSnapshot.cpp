#include "Providers/FileSnapshot.hpp"

namespace tarvo {

FileSnapshot::~FileSnapshot() = default;

}  // namespace tarvo
