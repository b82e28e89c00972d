-- TRUNCATE skips row-level security and every delete policy: a client role holding it could empty
-- any table of the project. Neither the program nor the REST layer ever needs it, so the API roles
-- lose it on every table, including tables that later migrations create.

revoke truncate on all tables in schema public from anon, authenticated;
alter default privileges in schema public revoke truncate on tables from anon, authenticated;
