-- Remote procedures that the program calls.

-- Ranked songs. A song is used once for every setlist that holds it and every service item that names
-- it. "Popular" counts every use; "trending" counts the uses of the last 30 days (setlist entries
-- added, services held). Both return the most used songs first, at most p_limit (capped at 100), and
-- only songs used at least once; counts cover every organisation and reveal no rows.

create function public.get_popular_songs(p_limit integer default 30)
returns table (song_id uuid, use_count bigint)
language sql stable security definer set search_path = ''
as $$
    with uses as (
        select ss.song_id from public.setlist_songs ss
        union all
        select s.id
        from public.service_items i
        join public.songs s on s.id::text = i.song_id
    )
    select u.song_id, count(*) as use_count
    from uses u
    join public.songs s on s.id = u.song_id
    group by u.song_id, s.title
    order by count(*) desc, s.title, u.song_id
    limit least(greatest(coalesce(p_limit, 30), 0), 100)
$$;

create function public.get_trending_songs(p_limit integer default 30)
returns table (song_id uuid, use_count bigint)
language sql stable security definer set search_path = ''
as $$
    with uses as (
        select ss.song_id from public.setlist_songs ss
        where ss.added_at >= now() - interval '30 days'
        union all
        select s.id
        from public.service_items i
        join public.services sv on sv.id = i.service_id
        join public.songs s on s.id::text = i.song_id
        where sv.date >= now() - interval '30 days' and sv.date <= now()
    )
    select u.song_id, count(*) as use_count
    from uses u
    join public.songs s on s.id = u.song_id
    group by u.song_id, s.title
    order by count(*) desc, s.title, u.song_id
    limit least(greatest(coalesce(p_limit, 30), 0), 100)
$$;

grant execute on function public.get_popular_songs(integer) to anon, authenticated;
grant execute on function public.get_trending_songs(integer) to anon, authenticated;

-- Replaces a service's row values, items and assignments in one transaction, so that a failure at
-- any step leaves the stored service as it was. Runs with the caller's rights: every step passes the
-- same row-level policies as the single requests would.
--   p_service: the columns to set; a key that is absent keeps the stored value (so "keynotes" is left
--              alone unless given). Keys: date, title, worship_leader_id, end_time, organization_id,
--              branch_id, keynotes, is_note.
--   p_items: rows for service_items without id and service_id.
--   p_assignments: rows for service_assignments without id and service_id.
-- Returns the updated service row. A service that does not exist, or that the caller may not change,
-- raises an error.
create function public.update_service_program(
    p_service_id uuid,
    p_service jsonb,
    p_items jsonb default '[]'::jsonb,
    p_assignments jsonb default '[]'::jsonb)
returns public.services
language plpgsql volatile security invoker set search_path = ''
as $$
declare
    v_row public.services;
begin
    if jsonb_typeof(p_service) is distinct from 'object' then
        raise exception using errcode = '22023', message = 'p_service must be a JSON object';
    end if;
    if jsonb_typeof(coalesce(p_items, '[]'::jsonb)) <> 'array'
       or jsonb_typeof(coalesce(p_assignments, '[]'::jsonb)) <> 'array' then
        raise exception using errcode = '22023', message = 'p_items and p_assignments must be JSON arrays';
    end if;

    update public.services s set
        date = case when p_service ? 'date' then (p_service ->> 'date')::timestamptz else s.date end,
        title = case when p_service ? 'title' then p_service ->> 'title' else s.title end,
        worship_leader_id = case when p_service ? 'worship_leader_id'
                                 then (p_service ->> 'worship_leader_id')::uuid else s.worship_leader_id end,
        end_time = case when p_service ? 'end_time' then (p_service ->> 'end_time')::timestamptz else s.end_time end,
        organization_id = case when p_service ? 'organization_id'
                               then (p_service ->> 'organization_id')::uuid else s.organization_id end,
        branch_id = case when p_service ? 'branch_id' then (p_service ->> 'branch_id')::uuid else s.branch_id end,
        keynotes = case when p_service ? 'keynotes'
                        then nullif(p_service -> 'keynotes', 'null'::jsonb) else s.keynotes end,
        is_note = case when p_service ? 'is_note'
                       then coalesce((p_service ->> 'is_note')::boolean, false) else s.is_note end
    where s.id = p_service_id
    returning s.* into v_row;

    if not found then
        raise exception using errcode = 'P0001',
            message = format('service %s not found', p_service_id),
            hint = 'The service does not exist or you may not change it.';
    end if;

    delete from public.service_items where service_id = p_service_id;
    delete from public.service_assignments where service_id = p_service_id;

    insert into public.service_items
        (service_id, title, type, description, duration_seconds, order_index, song_id, assigned_to, key, sequence)
    select p_service_id, r.title, coalesce(r.type, 'generic'), r.description, r.duration_seconds,
           coalesce(r.order_index, 0), r.song_id, r.assigned_to, r.key, r.sequence
    from jsonb_array_elements(coalesce(p_items, '[]'::jsonb)) with ordinality as e(item, n)
    cross join lateral jsonb_to_record(e.item) as r(
        title text, type text, description text, duration_seconds integer, order_index integer,
        song_id text, assigned_to uuid, key text, sequence text)
    order by e.n;

    insert into public.service_assignments (service_id, member_id, role_name, confirmed, team_name)
    select p_service_id, r.member_id, r.role_name, coalesce(r.confirmed, false), coalesce(r.team_name, 'General')
    from jsonb_array_elements(coalesce(p_assignments, '[]'::jsonb)) with ordinality as e(item, n)
    cross join lateral jsonb_to_record(e.item) as r(member_id uuid, role_name text, confirmed boolean, team_name text)
    order by e.n;

    return v_row;
end
$$;

revoke execute on function public.update_service_program(uuid, jsonb, jsonb, jsonb) from public, anon;
grant execute on function public.update_service_program(uuid, jsonb, jsonb, jsonb) to authenticated;
