#include "Mesh/MailDelivery.hpp"
