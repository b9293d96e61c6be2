// Heat, two-colour and three-step gradients and the shared channel colour sequence.
#include "util/colorgradient.h"
#include "util/colorsequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace velquist {
namespace color_gradient_test {

// Colours are checked in two ways: floating-point components within 1e-9, because stops at thirds
// and blends at sixths are not exact in binary, and 8-bit colours exactly, because their rounding
// is part of what is tested. The gradient tests each work on objects of their own. The sequence
// tests depend on the order of requests: the first request for a key fixes its colour, and later
// checks build on the positions that earlier ones used up.
void expect_rgba(const Rgba& got, const Rgba& want, const std::string& what) {
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << what << " component " << k;
}

TEST(HeatColorGradient, StopsBlendsAndEnds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    Rgba want;
  };
  // The stops are blue at 0, green at 1/3, yellow at 2/3 and red at 1, with straight blends
  // between them: 1/6 is halfway from blue to green, giving {0, 0.5, 0.5}. Values outside 0 to 1,
  // the infinities included, take the nearest end.
  const Case cases[] = {
      {-0.2, {0, 0, 1, 1}}, {0.0, {0, 0, 1, 1}},        {1.0 / 6, {0, 0.5, 0.5, 1}}, {1.0 / 3, {0, 1, 0, 1}},
      {0.5, {0.5, 1, 0, 1}}, {2.0 / 3, {1, 1, 0, 1}},   {5.0 / 6, {1, 0.5, 0, 1}},   {1.0, {1, 0, 0, 1}},
      {7.0, {1, 0, 0, 1}},   {inf, {1, 0, 0, 1}},       {-inf, {0, 0, 1, 1}},
      // Not a number: the first stop, never a stop picked from floor(NaN).
      {nan, {0, 0, 1, 1}},
  };
  HeatColorGradient g;
  for (const auto& c : cases) expect_rgba(g.get_color_value(c.value), c.want, std::to_string(c.value));
  // The 8-bit forms truncate: 0.5 * 255 = 127.5 becomes 127, not 128.
  EXPECT_EQ(g.get_color_value_rgba(0.5), (Rgba8{127, 255, 0, 255}));
  EXPECT_EQ(g.get_color_value_rgb(0.5), (Rgb8{127, 255, 0}));
  EXPECT_EQ(g.get_color_value_rgba(nan), (Rgba8{0, 0, 255, 255}));
}

TEST(HeatColorGradient, AlphaIsTheAlphaOfEveryColour) {
  HeatColorGradient g;
  g.alpha = 0.5;
  // The values cover both clamped ends as well as blends, so alpha has to be applied on each of
  // these paths.
  for (double v : {-1.0, 0.2, 0.5, 0.9, 3.0}) EXPECT_DOUBLE_EQ(g.get_color_value(v)[3], 0.5) << v;
  EXPECT_EQ(g.get_color_value_rgba(0.5)[3], 127);
  EXPECT_EQ(g.get_color_value_rgba(0.0), (Rgba8{0, 0, 255, 127}));
}

TEST(SimpleColorGradient, BlendsClampsAndInvertsTheMissingMinimum) {
  // With one colour given, the colour at 0 is its inverse, 1 minus each channel: {1, 0, 0} gives
  // {0, 1, 1}. Alpha is not inverted.
  SimpleColorGradient g({1, 0, 0});
  expect_rgba(g.get_color_value(0), {0, 1, 1, 1}, "0");
  expect_rgba(g.get_color_value(1), {1, 0, 0, 1}, "1");
  expect_rgba(g.get_color_value(2), {1, 0, 0, 1}, "2 clamped");
  expect_rgba(g.get_color_value(-3), {0, 1, 1, 1}, "-3 clamped");
  // Each channel runs from its value at 0 to its value at 1: red 0 + 0.25 * (1 - 0) = 0.25, green
  // and blue 1 + 0.25 * (0 - 1) = 0.75.
  expect_rgba(g.get_color_value(0.25), {0.25, 0.75, 0.75, 1}, "0.25");
  expect_rgba(g.get_color_value(std::nan("")), {0, 1, 1, 1}, "NaN");

  // Defaults: white over black.
  expect_rgba(SimpleColorGradient().get_color_value(0.5), {0.5, 0.5, 0.5, 1}, "default");

  g.set_colors({0, 0, 1}, SimpleColorGradient::Rgb{0, 1, 0}, 0.25);
  expect_rgba(g.get_color_value(0.5), {0, 0.5, 0.5, 0.25}, "both colours");
  // Leaving out the second colour derives it afresh from the new first one. The green set before
  // is not kept, so 0 gives black.
  g.set_colors({1, 1, 1});
  EXPECT_DOUBLE_EQ(g.alpha, 0.25) << "alpha changes only when given";
  expect_rgba(g.get_color_value(0), {0, 0, 0, 0.25}, "inverse of white");
  EXPECT_EQ(g.get_color_value_rgb(1), (Rgb8{255, 255, 255}));
}

TEST(ThreeStepColorGradient, ThresholdsAreExclusiveAtTheTopAndAlertLevelsStep) {
  ThreeStepColorGradient g;
  struct Case {
    double value;
    const Rgba* want;
  };
  // A value equal to a threshold belongs to the step above it: 0.332 is still low while 0.333 is
  // already mid, and 0.666 is already high.
  const Case values[] = {{-1, &g.low_color},   {0.332, &g.low_color},  {0.333, &g.mid_color},
                         {0.665, &g.mid_color}, {0.666, &g.high_color}, {5, &g.high_color}};
  // Compares addresses, not components: the answer must be a reference to the gradient's own
  // member, which the change to high_color further down relies on.
  for (const auto& c : values) EXPECT_EQ(&g.get_color_value(c.value), c.want) << c.value;
  // Levels up to 1 are low, 2 is mid, and 3 and above are high. The struct holds doubles, hence
  // the cast to int in the loop.
  const Case levels[] = {{-1, &g.low_color}, {0, &g.low_color}, {1, &g.low_color}, {2, &g.mid_color},
                         {3, &g.high_color}, {9, &g.high_color}};
  for (const auto& c : levels) EXPECT_EQ(&g.get_color_for_alert_level(static_cast<int>(c.value)), c.want) << c.value;
  expect_rgba(g.low_color, {0.0, 0.9, 0.0, 1.0}, "green");
  expect_rgba(g.mid_color, {0.9, 0.9, 0.0, 1.0}, "yellow");
  expect_rgba(g.high_color, {0.9, 0.0, 0.0, 1.0}, "red");

  // The stored colour itself: a caller's change shows in the next answer.
  g.high_color[3] = 0.5;
  EXPECT_DOUBLE_EQ(g.get_color_value(0.9)[3], 0.5);
  // The two thresholds come first, then the low, mid and high colours. 0.5 and 0.8 sit exactly on
  // the thresholds and so take the upper step.
  ThreeStepColorGradient custom(0.5, 0.8, {0, 0, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1});
  expect_rgba(custom.get_color_value(0.4), {0, 0, 1, 1}, "custom low");
  expect_rgba(custom.get_color_value(0.5), {0, 1, 0, 1}, "custom mid");
  expect_rgba(custom.get_color_value(0.8), {1, 0, 0, 1}, "custom high");
}

// The colour map is shared by the whole process (and this test program): every key here is unique to it.
TEST(ColorSequence, OneColourPerKeyAcrossInstancesAndPalettePositionPerInstance) {
  const std::string p = "color_sequence_test/";
  std::vector<Rgba> palette;
  for (const auto& hex : DEFAULT_COLOR_SEQUENCE) palette.push_back(get_color_from_hex(hex));
  // Pins the hex conversion itself, since the palette built with it is the expected value in the
  // checks that follow: each byte is divided by 255 and alpha is 1.
  expect_rgba(palette[0], {160 / 255.0, 160 / 255.0, 160 / 255.0, 1}, "grey");
  expect_rgba(palette[5], {0xf4 / 255.0, 0x5b / 255.0, 0x5b / 255.0, 1}, "light red, lower case");

  ColorSequence first;
  for (int i = 1; i <= 8; ++i) {
    // Eight new keys run over seven colours: for i = 8, (8 - 1) % 7 = 0, so k8 shares its grey
    // with k1.
    expect_rgba(first.get_color(p + "k" + std::to_string(i)), palette[static_cast<std::size_t>((i - 1) % 7)],
                "k" + std::to_string(i));
  }
  // The position is kept within the palette: after eight new keys it reads 1, not 8.
  EXPECT_EQ(first.color_index(), 1u) << "wrapped after the seventh colour";
  expect_rgba(first.get_color(p + "k1"), palette[0], "k1 again");
  expect_rgba(first.get_color(p + "k3"), palette[2], "k3 again");
  EXPECT_EQ(first.color_index(), 1u) << "a known key does not advance the position";

  // A second instance starts at the first colour, but known keys keep theirs.
  ColorSequence second;
  expect_rgba(second.get_color(p + "new"), palette[0], "second instance, new key");
  expect_rgba(second.get_color(p + "k2"), palette[1], "second instance, k2");
  expect_rgba(second.get_color(p + "k7"), palette[6], "second instance, k7");
  // Gets the second colour because only "new" has used a place in this instance. The lookups of k2
  // and k7 in between were of known keys.
  expect_rgba(second.get_color(p + "another"), palette[1], "second instance's second new key");
  // ...and keys the second instance coloured keep that colour in the first.
  expect_rgba(first.get_color(p + "another"), palette[1], "first instance sees the second's key");
}

// Keys assigned in order take the palette in that order; a key already coloured keeps its colour and
// takes no place.
TEST(ColorSequence, KeysAssignedInOrderTakeThePaletteInThatOrder) {
  const std::string p = "color_sequence_order_test/";
  std::vector<Rgba> palette;
  for (const auto& hex : DEFAULT_COLOR_SEQUENCE) palette.push_back(get_color_from_hex(hex));
  ColorSequence earlier;
  earlier.get_color(p + "known");  // grey, from another instance
  ColorSequence seq;
  // Traced: "a" takes place 0, "known" is already grey and takes none, "b" takes place 1 and the
  // repeated "a" none. That leaves place 2 for "c" below.
  seq.assign_in_order({p + "a", p + "known", p + "b", p + "a"});
  expect_rgba(seq.get_color(p + "a"), palette[0], "a");
  expect_rgba(seq.get_color(p + "known"), palette[0], "known keeps its colour");
  expect_rgba(seq.get_color(p + "b"), palette[1], "b");
  expect_rgba(seq.get_color(p + "c"), palette[2], "the next new key goes on from there");
}

TEST(ColorSequence, OwnPaletteAndBadPalettes) {
  // The leading # is optional. With two entries, the third new key wraps round to the first
  // colour.
  ColorSequence own({"#102030", "FFFFFF"});
  expect_rgba(own.get_color("color_sequence_test/own1"), {0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0, 1}, "own 1");
  expect_rgba(own.get_color("color_sequence_test/own2"), {1, 1, 1, 1}, "own 2");
  expect_rgba(own.get_color("color_sequence_test/own3"), {0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0, 1}, "own 3");
  // The vector type is spelled out because bare braces could select another constructor.
  EXPECT_THROW(ColorSequence(std::vector<std::string>{}), std::invalid_argument);
  // The first entry is valid, so this throws only if the later ones are checked at construction
  // too, before any colour is asked for.
  EXPECT_THROW(ColorSequence({"A0A0A0", "12345"}), std::invalid_argument);
  EXPECT_THROW(ColorSequence({"A0A0A0FF"}), std::invalid_argument) << "palette entries have no alpha";
  EXPECT_THROW(ColorSequence({"GGGGGG"}), std::invalid_argument);
}

}  // namespace color_gradient_test
}  // namespace velquist
