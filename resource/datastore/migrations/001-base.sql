-- The session store's base schema. Channel columns of datapoint are added by the store as sessions
-- bring new channel names; the eight lap-timing columns are ensured at every open.

CREATE TABLE session (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT,
  notes TEXT,
  date REAL
);

CREATE TABLE sample (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id INTEGER
);

CREATE TABLE datapoint (
  id INTEGER PRIMARY KEY,
  sample_id INTEGER
);

CREATE TABLE channel (
  session_id INTEGER,
  name TEXT,
  units TEXT,
  min_value REAL,
  max_value REAL,
  sample_rate INTEGER,
  smoothing INTEGER,
  precision INTEGER
);

CREATE TABLE lap (
  session_id INTEGER,
  current_lap INTEGER,
  lap_time REAL
);

CREATE TABLE lap_aggregate (
  session_id INTEGER,
  current_lap INTEGER,
  name TEXT,
  min_value REAL,
  max_value REAL,
  avg_value REAL
);

CREATE TABLE video_data (
  session_id INTEGER,
  video_id INTEGER,
  video_url TEXT,
  video_time_offset REAL
);

-- The joins of every query and every delete.
CREATE INDEX sample_session_id_index ON sample(session_id);
CREATE INDEX datapoint_sample_id_index ON datapoint(sample_id);
CREATE INDEX channel_session_id_index ON channel(session_id);
CREATE INDEX lap_session_id_index ON lap(session_id);
CREATE INDEX lap_aggregate_session_id_index ON lap_aggregate(session_id, name);
CREATE INDEX video_data_session_id_index ON video_data(session_id);
