-- Each sample's lap, kept by the store (the lap cache rebuild and the recorder write it), so that a lap is
-- read through an index on its own rows whatever the length of its session and the size of the store.
-- A lap that begins after its line (a recording started on track) is marked partial.
ALTER TABLE sample ADD COLUMN lap INTEGER;
CREATE INDEX sample_session_lap_index ON sample(session_id, lap);
ALTER TABLE lap ADD COLUMN partial INTEGER NOT NULL DEFAULT 0;

-- Every session's lap cache is built again at the next open, which stores its samples' laps.
DELETE FROM lap;
