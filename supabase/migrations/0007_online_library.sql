-- Rules of the online library screens that 0002 leaves open: song families, what a setlist update may
-- change, the setlist reorder as one call, and the library buckets' limits.

-- Songs ------------------------------------------------------------------------------------------------

-- A family is one level deep: a version names an original song, and a song that has versions does not
-- become a version itself.
create function private.check_song_family() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    if new.parent_song_id is null then
        return new;
    end if;
    if new.parent_song_id = new.id then
        raise exception 'A song cannot be a version of itself' using errcode = '23514';
    end if;
    if exists (select 1 from public.songs p where p.id = new.parent_song_id and p.parent_song_id is not null) then
        raise exception 'A version can only be made of an original song' using errcode = '23514';
    end if;
    if exists (select 1 from public.songs v where v.parent_song_id = new.id) then
        raise exception 'A song that has versions cannot become a version' using errcode = '23514';
    end if;
    return new;
end
$$;

create trigger songs_family before insert or update of parent_song_id on public.songs
    for each row execute function private.check_song_family();

-- Deleting an original song that still has versions is refused, so no version loses its original.
create function private.keep_song_versions() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    if exists (select 1 from public.songs v where v.parent_song_id = old.id) then
        raise exception 'This song has versions; delete its versions first' using errcode = '23503';
    end if;
    return old;
end
$$;

create trigger songs_keep_versions before delete on public.songs
    for each row execute function private.keep_song_versions();

-- Setlists ---------------------------------------------------------------------------------------------

-- An update keeps the setlist's owner and organisation (the owner may rename it, describe it and
-- change its visibility and cover).
create function private.keep_setlist_owner() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    if new.user_id is distinct from old.user_id or new.organization_id is distinct from old.organization_id then
        raise exception 'A setlist keeps its owner and organisation' using errcode = '42501';
    end if;
    return new;
end
$$;

create trigger setlists_keep_owner before update on public.setlists
    for each row execute function private.keep_setlist_owner();

-- A setlist entry changes only its position; moving it to another setlist or song is a delete and an
-- insert, each under its own policy.
revoke update on public.setlist_songs from anon, authenticated;
grant update ("order") on public.setlist_songs to authenticated;

-- The new order of a setlist's songs in one transaction: p_song_ids (a JSON list of song ids) gives
-- each named entry its index as position. Runs with the caller's rights, so a setlist the caller does
-- not own is left as it is and 0 comes back. A repeated id, or an id that is not in the owner's
-- setlist (removed meanwhile), changes nothing and raises P0001. Returns the number of entries written.
create function public.reorder_setlist_songs(p_setlist_id uuid, p_song_ids jsonb) returns integer
language plpgsql security invoker set search_path = ''
as $$
declare
    wanted integer;
    distinct_ids integer;
    written integer;
begin
    if p_song_ids is null or jsonb_typeof(p_song_ids) <> 'array' then
        raise exception 'p_song_ids must be a list of song ids' using errcode = '22023';
    end if;
    select count(*), count(distinct value) into wanted, distinct_ids from jsonb_array_elements_text(p_song_ids);
    if wanted <> distinct_ids then
        raise exception 'A song is named twice in the new order' using errcode = 'P0001';
    end if;
    update public.setlist_songs s
    set "order" = (t.ord - 1)::integer
    from jsonb_array_elements_text(p_song_ids) with ordinality as t(song_id, ord)
    where s.setlist_id = p_setlist_id and s.song_id = t.song_id::uuid;
    get diagnostics written = row_count;
    if written > 0 and written <> wanted then
        raise exception 'The songs of setlist % changed meanwhile', p_setlist_id using errcode = 'P0001';
    end if;
    return written;
end
$$;

revoke execute on function public.reorder_setlist_songs(uuid, jsonb) from public, anon;
grant execute on function public.reorder_setlist_songs(uuid, jsonb) to authenticated;

-- Library buckets ------------------------------------------------------------------------------------------

-- Pictures only, at most 5 MiB each (the hosted storage service enforces both).
update storage.buckets
set file_size_limit = 5242880,
    allowed_mime_types = array['image/png', 'image/jpeg', 'image/gif', 'image/webp', 'image/bmp']
where id in ('songs', 'albums', 'artists');
