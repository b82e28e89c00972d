-- The catalog of downloadable Bible versions (files in the bucket "bible-versions"). Read by everyone
-- with the publishable key; kept by the project's operators.

create table public.bible_versions (
    abbreviation text primary key check (abbreviation ~ '^[A-Za-z0-9_-]+$'),
    name text not null,
    language text not null default 'English',
    copyright text,
    license text,
    enabled boolean not null default true,
    verse_count integer not null default 0,
    created_at timestamptz not null default now()
);

alter table public.bible_versions enable row level security;
create policy "bible_versions: read" on public.bible_versions for select to anon, authenticated using (true);
