/*
 * Creates a data bus and installs two filters that recompute their channels on each sample, before
 * listeners are notified.
 */
#include "databus/databus_factory.h"

#include "databus/filter/best_lap_filter.h"
#include "databus/filter/laptime_delta_filter.h"

namespace velquist {

std::unique_ptr<DataBus> DataBusFactory::create_standard_databus(const SystemChannels& system_channels) const {
  auto bus = std::make_unique<DataBus>();
  bus->add_data_filter(std::make_shared<BestLapFilter>(system_channels));
  // Added second, so its metadata request already sees whatever channels the first filter added.
  bus->add_data_filter(std::make_shared<LaptimeDeltaFilter>(system_channels));
  return bus;
}

}  // namespace velquist
