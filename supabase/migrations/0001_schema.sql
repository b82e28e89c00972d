-- Tables of the hosted backend as the program reads and writes them: users' profiles, organisations
-- with their branches and members, service programs with their items and assignments, the shared
-- song library, setlists and notifications. Ids are UUIDs made by the database unless the program
-- sends its own (songs). Row-level security is switched on for every table in 0002.

-- Functions that only the database itself calls (triggers, access checks) live in "private", a
-- schema the REST API does not expose.
create schema if not exists private;

-- Profiles ------------------------------------------------------------------------------------------

create table public.profiles (
    id uuid primary key references auth.users (id) on delete cascade,
    username text,
    full_name text,
    avatar_url text,
    birthday date,
    contact_number text,
    address text,
    song_contributor_status text,
    role text not null default 'normal',
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);

-- Every new account gets its profile, named from the sign-up metadata.
create function private.handle_new_user() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    insert into public.profiles (id, full_name, username, avatar_url)
    values (new.id,
            new.raw_user_meta_data ->> 'full_name',
            new.raw_user_meta_data ->> 'username',
            new.raw_user_meta_data ->> 'avatar_url');
    return new;
end
$$;

create trigger on_auth_user_created
    after insert on auth.users
    for each row execute function private.handle_new_user();

-- Organisations, branches, members -------------------------------------------------------------------

create table public.organizations (
    id uuid primary key default gen_random_uuid(),
    name text not null,
    owner_id uuid not null references auth.users (id),
    created_at timestamptz not null default now(),
    status text not null default 'pending',
    acronym text,
    contact_mobile text,
    contact_landline text,
    location text,
    avatar_url text,
    website text,
    social_media_links jsonb check (social_media_links is null or jsonb_typeof(social_media_links) = 'object')
);

create table public.branches (
    id uuid primary key default gen_random_uuid(),
    organization_id uuid not null references public.organizations (id) on delete cascade,
    name text not null,
    created_at timestamptz not null default now(),
    acronym text,
    contact_mobile text,
    contact_landline text,
    address text,
    avatar_url text,
    social_media_links jsonb check (social_media_links is null or jsonb_typeof(social_media_links) = 'object'),
    -- lets members and services name a branch together with its organisation (composite keys below)
    unique (id, organization_id)
);

create index branches_organization_id_idx on public.branches (organization_id);

-- One row per membership; a user may hold several rows in one organisation (one per branch, say).
-- A row without a branch is a membership of the organisation as a whole.
create table public.organization_members (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references public.profiles (id) on delete cascade,
    organization_id uuid not null references public.organizations (id) on delete cascade,
    branch_id uuid,
    role text default 'member',
    ministry_roles text[] default '{}',
    can_upload_service boolean default false,
    tags text[] default '{}',
    notes text,
    created_at timestamptz not null default now(),
    -- the branch must belong to the member's organisation
    foreign key (branch_id, organization_id) references public.branches (id, organization_id)
        on delete set null (branch_id)
);

create index organization_members_user_id_idx on public.organization_members (user_id);
create index organization_members_organization_id_idx on public.organization_members (organization_id);
create index organization_members_branch_id_idx on public.organization_members (branch_id);

-- Service programs -----------------------------------------------------------------------------------

create table public.services (
    id uuid primary key default gen_random_uuid(),
    date timestamptz not null,
    title text not null,
    worship_leader_id uuid references public.profiles (id) on delete set null,
    end_time timestamptz,
    organization_id uuid not null references public.organizations (id) on delete cascade,
    branch_id uuid, -- null: a service of the whole organisation
    keynotes jsonb check (keynotes is null or jsonb_typeof(keynotes) = 'array'),
    is_note boolean not null default false,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    foreign key (branch_id, organization_id) references public.branches (id, organization_id)
        on delete set null (branch_id)
);

create index services_organization_date_idx on public.services (organization_id, date);
create index services_branch_id_idx on public.services (branch_id);

create table public.service_items (
    id uuid primary key default gen_random_uuid(),
    service_id uuid not null references public.services (id) on delete cascade,
    title text not null,
    type text not null default 'generic'
        check (type in ('song', 'reading', 'prayer', 'sermon', 'roster', 'generic')),
    description text,
    duration_seconds integer,
    order_index integer not null default 0, -- -1 for a role without assignees
    -- free text: plan items may name songs of the user's local library, which the backend does not hold
    song_id text,
    assigned_to uuid references public.organization_members (id) on delete set null,
    key text,
    sequence text,
    created_at timestamptz not null default now()
);

create index service_items_service_id_idx on public.service_items (service_id);
create index service_items_song_id_idx on public.service_items (song_id);
create index service_items_assigned_to_idx on public.service_items (assigned_to);

create table public.service_assignments (
    id uuid primary key default gen_random_uuid(),
    service_id uuid not null references public.services (id) on delete cascade,
    member_id uuid not null references public.organization_members (id) on delete cascade,
    role_name text not null,
    confirmed boolean not null default false,
    team_name text default 'General',
    created_at timestamptz not null default now()
);

create index service_assignments_service_id_idx on public.service_assignments (service_id);
create index service_assignments_member_id_idx on public.service_assignments (member_id);

-- Shared song library ----------------------------------------------------------------------------------

create table public.artists (
    id uuid primary key default gen_random_uuid(),
    name text not null,
    type text not null default 'Artist',
    avatar_url text,
    biography text,
    home_church text,
    youtube_link text,
    spotify_link text,
    instagram_link text,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);

create table public.albums (
    id uuid primary key default gen_random_uuid(),
    name text not null,
    -- an artist with albums cannot be deleted until its albums are
    artist_id uuid not null references public.artists (id),
    avatar_url text,
    cover_url text,
    release_year integer,
    description text,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);

create index albums_artist_id_idx on public.albums (artist_id);

create table public.songs (
    id uuid primary key default gen_random_uuid(), -- the song editor sends its own UUID
    title text not null,
    artist text not null default '',
    content text not null default '',
    key text not null default '',
    songwriters text,
    copyright text,
    contributor_id uuid references auth.users (id) on delete set null,
    -- deleting a song keeps its versions; they become songs of their own
    parent_song_id uuid references public.songs (id) on delete set null,
    version_name text,
    bpm integer,
    time_signature text,
    sequence text,
    artist_id uuid references public.artists (id) on delete set null,
    album_id uuid references public.albums (id) on delete set null,
    avatar_url text,
    status text not null default 'approved',
    claimed_by_user_id uuid references auth.users (id) on delete set null,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);

create index songs_title_idx on public.songs (title);
create index songs_parent_song_id_idx on public.songs (parent_song_id);
create index songs_artist_id_idx on public.songs (artist_id);
create index songs_album_id_idx on public.songs (album_id);

-- Setlists ------------------------------------------------------------------------------------------------

create table public.setlists (
    id uuid primary key default gen_random_uuid(),
    name text not null,
    description text,
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade, -- the owner
    organization_id uuid not null references public.organizations (id) on delete cascade,
    visibility text not null default 'private' check (visibility in ('public', 'private')),
    cover_url text,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);

create index setlists_organization_updated_idx on public.setlists (organization_id, updated_at desc);
create index setlists_user_id_idx on public.setlists (user_id);

create table public.setlist_songs (
    setlist_id uuid not null references public.setlists (id) on delete cascade,
    song_id uuid not null references public.songs (id) on delete cascade,
    "order" integer not null default 0,
    added_at timestamptz not null default now(),
    primary key (setlist_id, song_id)
);

create index setlist_songs_song_id_idx on public.setlist_songs (song_id);

-- Notifications ---------------------------------------------------------------------------------------------

create table public.notifications (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references auth.users (id) on delete cascade, -- the recipient
    title text not null,
    body text not null default '',
    type text not null default 'info',
    related_id uuid, -- the service an assignment or reminder is about
    is_read boolean not null default false,
    created_by uuid default auth.uid() references auth.users (id) on delete set null,
    created_at timestamptz not null default now()
);

create index notifications_user_id_idx on public.notifications (user_id, created_at desc);

-- Library administrators ------------------------------------------------------------------------------------

-- E-mail addresses (lower case) of the users who may edit the shared song library. Kept by the
-- project's operators with the service role; not readable through the API.
create table public.library_admins (
    email text primary key check (email = lower(email)),
    added_at timestamptz not null default now()
);

-- Change times ----------------------------------------------------------------------------------------------

create function private.touch_updated_at() returns trigger
language plpgsql set search_path = ''
as $$
begin
    new.updated_at := now();
    return new;
end
$$;

create trigger profiles_touch before update on public.profiles
    for each row execute function private.touch_updated_at();
create trigger services_touch before update on public.services
    for each row execute function private.touch_updated_at();
create trigger artists_touch before update on public.artists
    for each row execute function private.touch_updated_at();
create trigger albums_touch before update on public.albums
    for each row execute function private.touch_updated_at();
create trigger songs_touch before update on public.songs
    for each row execute function private.touch_updated_at();
create trigger setlists_touch before update on public.setlists
    for each row execute function private.touch_updated_at();

-- A change to a setlist's songs counts as a change of the setlist (the lists show the most recently
-- changed first).
create function private.touch_setlist() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    update public.setlists set updated_at = now()
    where id in (coalesce(new.setlist_id, old.setlist_id), coalesce(old.setlist_id, new.setlist_id));
    return null;
end
$$;

create trigger setlist_songs_touch after insert or update or delete on public.setlist_songs
    for each row execute function private.touch_setlist();
