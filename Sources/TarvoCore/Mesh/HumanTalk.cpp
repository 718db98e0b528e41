#include "Mesh/HumanTalk.hpp"
