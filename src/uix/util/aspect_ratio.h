#pragma once
// The page aspect ratios that dashboard and analysis pages offer, in this order; a page stores the
// chosen member's text.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velquist {

class AspectRatio {
 public:
  enum Member { UNCONSTRAINED, LANDSCAPE_16_9, LANDSCAPE_4_3, PORTRAIT_9_16, PORTRAIT_3_4 };

  constexpr AspectRatio(Member m = UNCONSTRAINED) : member_(m) {}

  // Every member, in order.
  static const std::array<AspectRatio, 5>& members();
  // The member whose text equals text. Throws std::invalid_argument
  // "No AspectRatio matches the value: '<text>'".
  static AspectRatio from_string(std::string_view text);

  Member member() const { return member_; }
  // "unconstrained", "16:9", "4:3", "9:16", "3:4".
  std::string string() const;
  // Width and height; no value for UNCONSTRAINED.
  std::optional<std::pair<int, int>> tuple() const;
  // "unconstrained", or the text and "(horizontal)" / "(vertical)": "16:9 (horizontal)".
  std::string display_name() const;

  bool operator==(const AspectRatio& o) const { return member_ == o.member_; }

 private:
  Member member_;
};

}  // namespace velquist
