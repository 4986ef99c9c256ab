#pragma once

#include "base/UserError.h"

// An error of the device layer or of a stream, carrying the text the transfer log shows.
class DeviceError : public UserError {
  public:
    using UserError::UserError;
};
