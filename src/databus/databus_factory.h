#pragma once
// Builds the process's data bus with its standard derived channels.
#include "channel/system_channels.h"
#include "databus/databus.h"

#include <memory>

namespace velquist {

class DataBusFactory {
 public:
  // A bus with the best-lap filter and then the lap-delta filter (the delta uses the best lap of the
  // same sample). The registry must outlive the bus.
  std::unique_ptr<DataBus> create_standard_databus(const SystemChannels& system_channels) const;
};

}  // namespace velquist
