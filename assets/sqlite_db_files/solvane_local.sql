-- Source of the seed database that every local database file starts as. The build turns it
-- into assets/sqlite_db_files/solvane_local.db with the sqlite3 tool. The other tables
-- (memory, projects, facts, the chats' project column, mask words, masked values, usage log)
-- are created by the application when a file is opened or first used.

-- Chat ids are given by the caller (milliseconds since the epoch).
CREATE TABLE chats (
  id INTEGER PRIMARY KEY,
  title TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT,
  is_starred INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE prompts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  chat_id INTEGER NOT NULL,
  prompt_text TEXT,
  media_paths TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE ai_responses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  prompt_id INTEGER NOT NULL,
  chat_id INTEGER NOT NULL,
  model_name TEXT,
  model_variant TEXT,
  response_text TEXT,
  response_type TEXT,
  media_url TEXT,
  privacy_status TEXT,
  status TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

-- The chat list is read newest change first.
CREATE INDEX idx_chats_updated ON chats (updated_at);
-- A chat's answers are read oldest first whenever it is reloaded, exported or continued.
CREATE INDEX idx_ai_responses_chat ON ai_responses (chat_id, created_at);
CREATE INDEX idx_prompts_chat ON prompts (chat_id);
