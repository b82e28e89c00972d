-- Service planning: the worship leader as a membership, and team notifications sent by the backend.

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
        select i.assigned_to, m.user_id, 2, i.created_at, null, null, i.title
        from public.service_items i
        join public.organization_members m on m.id = i.assigned_to
        where i.service_id = p_service_id and i.assigned_to is not null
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
