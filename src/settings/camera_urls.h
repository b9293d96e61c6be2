#pragma once
// The text form of the dashboard camera addresses (preference dashboard_preferences/camera_preferences):
// camera id -> address. The established form puts ids and addresses in single quotes,
// "{'0': '/dev/video0', '1': ''}", and its readers swap single for double quotes before parsing. An
// address holding a quote (or a backslash) cannot survive that swap, so such a map is written as strict
// JSON in the same layout instead; the reader tries strict JSON first and the established form second.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquist {

using CameraUrls = std::vector<std::pair<std::string, std::string>>;

std::string format_camera_urls(const CameraUrls& urls);

// No value when the text is in neither form or is no map of texts.
std::optional<CameraUrls> parse_camera_urls(std::string_view text);

}  // namespace velquist
