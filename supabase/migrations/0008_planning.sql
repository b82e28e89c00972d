-- Service planning: the worship leader as a membership, every assignee of a plan item, and team
-- notifications sent by the backend.

-- The worship leader of a service is a membership row (like "assigned_to" and "member_id"), so a
-- leader is always a member of the service's organisation. A stored profile id is turned into
-- that user's membership in the service's organisation (none: no leader).
alter table public.services drop constraint if exists services_worship_leader_id_fkey;

update public.services s
set worship_leader_id = (select m.id
                         from public.organization_members m
                         where m.user_id = s.worship_leader_id and m.organization_id = s.organization_id
                         order by m.branch_id nulls first, m.created_at
                         limit 1)
where s.worship_leader_id is not null
  and not exists (select 1 from public.organization_members m where m.id = s.worship_leader_id);

alter table public.services
    add constraint services_worship_leader_id_fkey
    foreign key (worship_leader_id) references public.organization_members (id) on delete set null;

-- A plan item takes up to three members: the first in "assigned_to", the others here, in order, so
-- that every assignee comes back when the plan is read again. Each must be a member of the
-- service's organisation, like "assigned_to".
alter table public.service_items
    add column extra_assignees uuid[] not null default '{}'
        check (cardinality(extra_assignees) <= 2);

create function private.are_members_of_service_org(members uuid[], service uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select coalesce(bool_and(private.is_member_of_service_org(m, service)), true)
    from unnest(coalesce(members, '{}'::uuid[])) as m
$$;

revoke all on function private.are_members_of_service_org(uuid[], uuid) from public;
grant execute on function private.are_members_of_service_org(uuid[], uuid) to anon, authenticated, service_role;

drop policy "service_items: insert" on public.service_items;
drop policy "service_items: update" on public.service_items;
create policy "service_items: insert" on public.service_items for insert to authenticated
    with check (private.can_write_service(service_id)
                and (assigned_to is null or private.is_member_of_service_org(assigned_to, service_id))
                and private.are_members_of_service_org(extra_assignees, service_id));
create policy "service_items: update" on public.service_items for update to authenticated
    using (private.can_write_service(service_id))
    with check (private.can_write_service(service_id)
                and (assigned_to is null or private.is_member_of_service_org(assigned_to, service_id))
                and private.are_members_of_service_org(extra_assignees, service_id));

-- Every assignee of an item may be notified about it.
create or replace function private.may_notify(recipient uuid, service uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select private.can_write_service(service)
       and (exists (select 1
                    from public.service_assignments a
                    join public.organization_members m on m.id = a.member_id
                    where a.service_id = service and m.user_id = recipient)
            or exists (select 1
                       from public.service_items i
                       join public.organization_members m
                         on m.id = i.assigned_to or m.id = any (i.extra_assignees)
                       where i.service_id = service and m.user_id = recipient))
$$;

-- update_service_program as in 0003, with the items' extra assignees.
create or replace function public.update_service_program(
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
        (service_id, title, type, description, duration_seconds, order_index, song_id, assigned_to,
         extra_assignees, key, sequence)
    select p_service_id, r.title, coalesce(r.type, 'generic'), r.description, r.duration_seconds,
           coalesce(r.order_index, 0), r.song_id, r.assigned_to, coalesce(r.extra_assignees, '{}'::uuid[]),
           r.key, r.sequence
    from jsonb_array_elements(coalesce(p_items, '[]'::jsonb)) with ordinality as e(item, n)
    cross join lateral jsonb_to_record(e.item) as r(
        title text, type text, description text, duration_seconds integer, order_index integer,
        song_id text, assigned_to uuid, extra_assignees uuid[], key text, sequence text)
    order by e.n;

    insert into public.service_assignments (service_id, member_id, role_name, confirmed, team_name)
    select p_service_id, r.member_id, r.role_name, coalesce(r.confirmed, false), coalesce(r.team_name, 'General')
    from jsonb_array_elements(coalesce(p_assignments, '[]'::jsonb)) with ordinality as e(item, n)
    cross join lateral jsonb_to_record(e.item) as r(member_id uuid, role_name text, confirmed boolean, team_name text)
    order by e.n;

    return v_row;
end
$$;

-- Notifies the members assigned in a service (to a role or to an item). The backend derives the
-- recipients itself and checks that the caller may change the service; anybody else is refused
-- with 42501. One row per assignment and per assigned item whose member has a user:
--   p_kind 'assignment': "New Service Assignment" / "You have been assigned as <role> (<team>) for
--       <title> on <date>." and "New Service Duty" / "You have been assigned to "<item>" for <title>
--       on <date>."; p_date_text is the service's start as the sender shows it.
--   p_kind 'reminder': "⏰ <title>" with p_message as the body.
-- Returns the number of distinct members reached.
create function public.send_service_notifications(
    p_service_id uuid,
    p_kind text,
    p_service_title text,
    p_date_text text default null,
    p_message text default null)
returns integer
language plpgsql volatile security invoker set search_path = ''
as $$
declare
    v_count integer;
begin
    if p_kind is null or p_kind not in ('assignment', 'reminder') then
        raise exception using errcode = '22023', message = 'p_kind must be ''assignment'' or ''reminder''';
    end if;
    if p_kind = 'reminder' and coalesce(p_message, '') = '' then
        raise exception using errcode = '22023', message = 'a reminder needs a message';
    end if;
    if not private.can_write_service(p_service_id) then
        raise exception using errcode = '42501',
            message = 'You may not notify the team of this service.',
            hint = 'Only members who may change the service notify its team.';
    end if;

    with duties as (
        select a.member_id, m.user_id, 1 as source, a.created_at, a.role_name, a.team_name, null::text as item_title
        from public.service_assignments a
        join public.organization_members m on m.id = a.member_id
        where a.service_id = p_service_id
        union all
        select m.id, m.user_id, 2, i.created_at, null, null, i.title
        from public.service_items i
        join public.organization_members m on m.id = i.assigned_to or m.id = any (i.extra_assignees)
        where i.service_id = p_service_id
    ),
    sent as (
        insert into public.notifications (user_id, title, body, type, related_id, is_read)
        select d.user_id,
               case when p_kind = 'reminder' then '⏰ ' || coalesce(p_service_title, '')
                    when d.source = 1 then 'New Service Assignment'
                    else 'New Service Duty' end,
               case when p_kind = 'reminder' then p_message
                    when d.source = 1 then format('You have been assigned as %s (%s) for %s on %s.',
                                                  d.role_name, coalesce(d.team_name, ''), p_service_title, p_date_text)
                    else format('You have been assigned to "%s" for %s on %s.', d.item_title, p_service_title,
                                p_date_text) end,
               p_kind,
               p_service_id,
               false
        from duties d
        where d.user_id is not null
        order by d.source, d.created_at
        -- no RETURNING: the sender may not read other users' notifications
    )
    select count(distinct d.member_id) into v_count from duties d where d.user_id is not null;

    return v_count;
end
$$;

revoke execute on function public.send_service_notifications(uuid, text, text, text, text) from public, anon;
grant execute on function public.send_service_notifications(uuid, text, text, text, text) to authenticated;
