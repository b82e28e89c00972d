-- What a hosted Supabase project provides before the project's own migrations run, reduced to what
-- the migrations and the test backend need: the API roles, the auth and storage schemas, the
-- extensions schema and the realtime publication. Runs as the cluster's superuser on an empty
-- database; safe to run again on the same cluster (roles are shared by every database).

do $$
begin
    if not exists (select 1 from pg_roles where rolname = 'anon') then
        create role anon nologin noinherit;
    end if;
    if not exists (select 1 from pg_roles where rolname = 'authenticated') then
        create role authenticated nologin noinherit;
    end if;
    if not exists (select 1 from pg_roles where rolname = 'service_role') then
        create role service_role nologin noinherit bypassrls;
    end if;
    -- The login role of the REST layer: it owns nothing and only switches to the three above.
    if not exists (select 1 from pg_roles where rolname = 'authenticator') then
        create role authenticator login noinherit;
    end if;
end
$$;

grant anon, authenticated, service_role to authenticator;

create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;
grant usage on schema extensions to anon, authenticated, service_role;

-- The API roles reach the public schema; row-level security decides per row.
grant usage on schema public to anon, authenticated, service_role;
alter default privileges in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges in schema public grant all on sequences to anon, authenticated, service_role;
alter default privileges in schema public grant execute on functions to anon, authenticated, service_role;

-- auth ---------------------------------------------------------------------------------------------

create schema if not exists auth;
grant usage on schema auth to anon, authenticated, service_role;

create table if not exists auth.users (
    id uuid primary key default gen_random_uuid(),
    aud text default 'authenticated',
    role text default 'authenticated',
    email text unique,
    encrypted_password text,
    email_confirmed_at timestamptz,
    raw_app_meta_data jsonb default '{"provider": "email", "providers": ["email"]}'::jsonb,
    raw_user_meta_data jsonb default '{}'::jsonb,
    is_anonymous boolean not null default false,
    created_at timestamptz default now(),
    updated_at timestamptz default now(),
    last_sign_in_at timestamptz
);

-- The claims of the request's token, as PostgREST sets them for each transaction.
create or replace function auth.uid() returns uuid
language sql stable
as $$
    select nullif(coalesce(current_setting('request.jwt.claim.sub', true),
                           (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')),
                  '')::uuid
$$;

create or replace function auth.role() returns text
language sql stable
as $$
    select nullif(coalesce(current_setting('request.jwt.claim.role', true),
                           (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role')),
                  '')::text
$$;

create or replace function auth.jwt() returns jsonb
language sql stable
as $$
    select coalesce(nullif(current_setting('request.jwt.claim', true), ''),
                    nullif(current_setting('request.jwt.claims', true), ''))::jsonb
$$;

create or replace function auth.email() returns text
language sql stable
as $$
    select nullif(coalesce(current_setting('request.jwt.claim.email', true),
                           (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'email')),
                  '')::text
$$;

grant execute on all functions in schema auth to anon, authenticated, service_role;

-- storage ------------------------------------------------------------------------------------------

create schema if not exists storage;
grant usage on schema storage to anon, authenticated, service_role;

create table if not exists storage.buckets (
    id text primary key,
    name text not null unique,
    owner uuid,
    public boolean not null default false,
    file_size_limit bigint,
    allowed_mime_types text[],
    created_at timestamptz default now(),
    updated_at timestamptz default now()
);

create table if not exists storage.objects (
    id uuid primary key default gen_random_uuid(),
    bucket_id text references storage.buckets (id),
    name text,
    owner uuid,
    metadata jsonb,
    path_tokens text[] generated always as (string_to_array(name, '/')) stored,
    created_at timestamptz default now(),
    updated_at timestamptz default now(),
    last_accessed_at timestamptz default now(),
    unique (bucket_id, name)
);

alter table storage.buckets enable row level security;
alter table storage.objects enable row level security;
grant all on storage.buckets, storage.objects to anon, authenticated, service_role;

-- Every bucket may be listed; what happens to objects is decided by the project's policies.
drop policy if exists "buckets are visible" on storage.buckets;
create policy "buckets are visible" on storage.buckets for select using (true);

create or replace function storage.foldername(name text) returns text[]
language sql immutable
as $$
    select (string_to_array(name, '/'))[1:array_length(string_to_array(name, '/'), 1) - 1]
$$;

create or replace function storage.filename(name text) returns text
language sql immutable
as $$
    select (string_to_array(name, '/'))[array_length(string_to_array(name, '/'), 1)]
$$;

create or replace function storage.extension(name text) returns text
language sql immutable
as $$
    select reverse(split_part(reverse(storage.filename(name)), '.', 1))
$$;

grant execute on all functions in schema storage to anon, authenticated, service_role;

-- realtime -----------------------------------------------------------------------------------------

do $$
begin
    if not exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
        create publication supabase_realtime;
    end if;
end
$$;

-- The test backend's own machinery (not part of a real project) -----------------------------------

create schema if not exists _double;

-- Committed row changes of the published tables, read by the realtime side of the test backend.
create table if not exists _double.changes (
    id bigserial primary key,
    table_schema text not null,
    table_name text not null,
    op text not null,
    record jsonb,
    old_record jsonb,
    commit_timestamp timestamptz not null default clock_timestamp()
);

create or replace function _double.capture_change() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    insert into _double.changes (table_schema, table_name, op, record, old_record)
    values (tg_table_schema, tg_table_name, tg_op,
            case when tg_op = 'DELETE' then null else to_jsonb(new) end,
            case when tg_op = 'INSERT' then null else to_jsonb(old) end);
    perform pg_notify('_double_changes', '');
    return null;
end
$$;

-- An injected database fault: while 'double.fail_table' names this table (and 'double.fail_op' is
-- empty or names the operation), the row after 'double.fail_after' rows fails with an internal error.
create or replace function _double.inject_fault() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
    seen integer;
begin
    if coalesce(current_setting('double.fail_table', true), '') = tg_table_name
       and coalesce(current_setting('double.fail_op', true), '') in ('', tg_op) then
        seen := coalesce(nullif(current_setting('double.fail_seen', true), '')::integer, 0);
        if seen >= coalesce(nullif(current_setting('double.fail_after', true), '')::integer, 0) then
            raise exception using errcode = 'XX000', message = 'injected fault',
                detail = format('%s on %s', tg_op, tg_table_name);
        end if;
        perform set_config('double.fail_seen', (seen + 1)::text, true);
    end if;
    if tg_op = 'DELETE' then
        return old;
    end if;
    return new;
end
$$;

-- Called once after the migrations: change capture on every published table, fault injection on
-- every table of the public schema.
create or replace function _double.install_triggers() returns void
language plpgsql
as $$
declare
    t record;
begin
    for t in select schemaname, tablename from pg_publication_tables where pubname = 'supabase_realtime' loop
        execute format('drop trigger if exists _double_capture on %I.%I', t.schemaname, t.tablename);
        execute format('create trigger _double_capture after insert or update or delete on %I.%I '
                       'for each row execute function _double.capture_change()', t.schemaname, t.tablename);
    end loop;
    for t in select schemaname, tablename from pg_tables where schemaname in ('public', 'storage') loop
        execute format('drop trigger if exists _double_fault on %I.%I', t.schemaname, t.tablename);
        execute format('create trigger _double_fault before insert or update or delete on %I.%I '
                       'for each row execute function _double.inject_fault()', t.schemaname, t.tablename);
    end loop;
end
$$;
