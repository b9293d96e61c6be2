#include "databus/databus_feeder.h"

#include "util/json.h"
#include "util/log.h"

#include <stdexcept>

namespace velquist {

DataBusFeeder::DataBusFeeder(DataBus& data_bus, RequestMeta request_meta)
    : data_bus_(data_bus), request_meta_(std::move(request_meta)) {}

void DataBusFeeder::set_request_meta(RequestMeta request_meta) { request_meta_ = std::move(request_meta); }

void DataBusFeeder::on_meta(const Json& message) {
  auto it = message.find("meta");
  if (it == message.end()) throw std::invalid_argument("DataBusFeeder: message has no \"meta\" list");
  ChannelMetaCollection metas;
  metas.fromJson(*it);
  sample_.set_metas(metas);
  data_bus_.update_channel_meta(sample_.metas());
  tell_renamed(data_bus_.renamed());
  meta_is_stale_counter_ = 0;
}

void DataBusFeeder::on_sample(const Json& message) {
  try {
    sample_.fromJson(message);
  } catch (const SampleMetaException& e) {
    // Its text quotes the value received.
    vlog::error("SampleMetaException: {}", vlog::outside_text(e.what()));
    request_meta_handler();
    return;
  }
  if (sample_.updated_meta()) {
    data_bus_.update_channel_meta(sample_.metas());
    tell_renamed(data_bus_.renamed());
  }
  if (sample_.updated_data()) {
    data_bus_.update_samples(sample_);
  } else if (!sample_.updated_meta()) {
    // No data: handing the bus the last sample again would store a copy of it as a sample of its own.
    no_sample_.count();
    // Told by its kind and length only: a shape the program does not know may be an echo of what it sent.
    no_sample_last_ = json::unshown_json(message, message.dump(-1, ' ', false, Json::error_handler_t::replace));
    if (const auto s = message.find("s"); s != message.end()) {
      no_sample_last_ += ", its \"s\" " + json::unshown_json(*s, s->dump(-1, ' ', false, Json::error_handler_t::replace));
    }
  }
  if (const auto n = no_sample_.due()) {
    vlog::warning("DataBusFeeder: {} sample message{} brought no sample and {} ignored; the last: {}", *n,
                  *n == 1 ? "" : "s", *n == 1 ? "was" : "were", no_sample_last_);
  }
}

void DataBusFeeder::tell_renamed(const std::vector<ChannelRename>& renamed) {
  if (renamed == renamed_told_) return;
  renamed_told_ = renamed;
  for (const bool like_computed : {false, true}) {
    // The first ones by name: a list of thousands of one name would otherwise make a line of megabytes.
    constexpr std::size_t RENAMES_NAMED = 20;
    std::string which;
    std::size_t n = 0;
    for (const ChannelRename& r : renamed) {
      if (r.like_computed != like_computed) continue;
      if (n++ >= RENAMES_NAMED) continue;
      if (!which.empty()) which += ", ";
      which += "channel " + std::to_string(r.index + 1) + " \"" + vlog::outside_text(r.sent) + "\" as \"" +
               vlog::outside_text(r.given) + "\"";
    }
    if (n == 0) continue;
    if (n > RENAMES_NAMED) which += " and " + std::to_string(n - RENAMES_NAMED) + " more";
    if (!like_computed) {
      vlog::warning("DataBusFeeder: the logger's channel list names {} channel{} like an earlier one; {} recorded and "
                    "shown under a name of {} own, the earlier keeping the name: {}",
                    n, n == 1 ? "" : "s", n == 1 ? "it is" : "they are", n == 1 ? "its" : "their", which);
    } else {
      vlog::warning("DataBusFeeder: the logger's channel list names {} channel{} like one the program computes; "
                    "{} recorded and shown under a name of {} own: {}",
                    n, n == 1 ? "" : "s", n == 1 ? "it is" : "they are", n == 1 ? "its" : "their", which);
    }
  }
}

void DataBusFeeder::request_meta_handler() {
  if (meta_is_stale_counter_ <= 0) {
    vlog::info("DataBusPump: Sample Meta is stale, requesting meta");
    meta_is_stale_counter_ = SAMPLES_TO_WAIT_FOR_META;
    if (request_meta_) request_meta_();
  } else {
    --meta_is_stale_counter_;
  }
}

}  // namespace velquist
