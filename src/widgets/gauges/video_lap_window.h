#pragma once
// Where a lap lies in a session video: the arithmetic the video gauge uses to cut a recording to one lap
// and keep it in step with the lap's data. Times of the lap are minutes (as the lap's channels carry
// them); the video's duration and position are seconds; seeks are fractions of the duration.
namespace velquist {

struct VideoLapWindow {
  // The lap's start on the session clock and the camera's offset to it, minutes.
  double session_time_start = 0;
  double video_time_offset = 0;
  // The lap's length, minutes.
  double max_elapsed_time = 0;
  // The video's length, seconds (0 or less while unknown).
  double duration = 0;

  // Seconds of video within which footage counts as past its end.
  static constexpr double END_MARGIN = 2.0;

  // The lap's start in the video, minutes; negative when the video begins after the lap.
  double start_minutes() const { return session_time_start + video_time_offset; }
  // The video's length in minutes, at least one second.
  double length_minutes() const;
  // The seek fractions of the lap's start and end.
  double min_seek() const { return start_minutes() / length_minutes(); }
  double max_seek() const { return min_seek() + max_elapsed_time / length_minutes(); }
  // The seek fraction of a lap position (minutes since the lap's start).
  double seek_for_elapsed(double elapsed_minutes) const { return min_seek() + elapsed_minutes / length_minutes(); }
  // Whether the video shows the lap at a position (seconds since the lap's start): at or after the
  // video's start and more than END_MARGIN before its end.
  bool available_at(double lap_seconds) const;
  // Whether a loaded video at `position` (seconds) shows footage of the lap: before the end margin, the
  // lap's start inside the video and the position at or past it.
  bool footage_at(double position) const;
  // The lap starts so far from the video (before it or past its end) that no seek can help.
  bool lap_outside_video() const;
};

}  // namespace velquist
