-- Who may read and change what. Every table of the public schema has row-level security; a table
-- without a policy for an operation refuses it. The checks live in functions of the schema
-- "private", which the REST API does not expose: they run as their owner (so a policy on a table can
-- look at other tables without recursing into their policies) and always about the requesting user
-- (auth.uid()). README.md beside this file lists every rule and where it is enforced.

grant usage on schema private to anon, authenticated, service_role;

-- Membership -----------------------------------------------------------------------------------------

-- The user holds a membership row in the organisation.
create function private.is_org_member(org uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.organization_members m
        where m.organization_id = org and m.user_id = auth.uid())
$$;

-- Owner or administrator of the organisation: a membership row with the role "owner" or "admin", or
-- the organisation's recorded owner.
create function private.is_org_admin(org uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
               select 1 from public.organization_members m
               where m.organization_id = org and m.user_id = auth.uid() and m.role in ('owner', 'admin'))
        or exists (select 1 from public.organizations o where o.id = org and o.owner_id = auth.uid())
$$;

-- Who may use the program in an organisation: a membership row with the role "owner", "admin" or
-- "manager" (exactly so written), or with the ministry role "multimedia" or "multimedia (local)" in
-- any letter case.
create function private.has_orbek_access(org uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.organization_members m
        where m.organization_id = org and m.user_id = auth.uid()
          and (m.role in ('owner', 'admin', 'manager')
               or exists (select 1 from unnest(coalesce(m.ministry_roles, '{}'::text[])) r
                          where lower(r) in ('multimedia', 'multimedia (local)'))))
$$;

-- Who may upload services into an organisation: its owners and administrators, and members whose row
-- carries the upload right.
create function private.can_upload_to_org(org uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select private.is_org_admin(org)
        or exists (
            select 1 from public.organization_members m
            where m.organization_id = org and m.user_id = auth.uid() and m.can_upload_service)
$$;

-- Whether the user reaches a branch of an organisation: null (the organisation as a whole) always; a
-- branch only when it belongs to the organisation and the user is its owner or administrator, holds a
-- row of that branch, or holds a row of the organisation as a whole.
create function private.can_use_branch(org uuid, branch uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select branch is null
        or (exists (select 1 from public.branches b where b.id = branch and b.organization_id = org)
            and (private.is_org_admin(org)
                 or exists (
                     select 1 from public.organization_members m
                     where m.organization_id = org and m.user_id = auth.uid()
                       and (m.branch_id is null or m.branch_id = branch))))
$$;

-- Two users share an organisation (profiles of fellow members are readable).
create function private.shares_org_with(other uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1
        from public.organization_members mine
        join public.organization_members theirs on theirs.organization_id = mine.organization_id
        where mine.user_id = auth.uid() and theirs.user_id = other)
$$;

-- Services -----------------------------------------------------------------------------------------------

create function private.can_read_service_scope(org uuid, branch uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select private.is_org_member(org) and private.can_use_branch(org, branch)
$$;

-- Writing a service needs the program's access rule or the upload right in its organisation, and the
-- branch within the user's reach.
create function private.can_write_service_scope(org uuid, branch uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select (private.has_orbek_access(org) or private.can_upload_to_org(org))
       and private.can_use_branch(org, branch)
$$;

create function private.can_read_service(service uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.services s
        where s.id = service and private.can_read_service_scope(s.organization_id, s.branch_id))
$$;

create function private.can_write_service(service uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.services s
        where s.id = service and private.can_write_service_scope(s.organization_id, s.branch_id))
$$;

-- A member assigned to a service item or role belongs to the service's organisation.
create function private.is_member_of_service_org(member uuid, service uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1
        from public.organization_members m
        join public.services s on s.organization_id = m.organization_id
        where m.id = member and s.id = service)
$$;

-- Setlists -----------------------------------------------------------------------------------------------

create function private.can_read_setlist(setlist uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1 from public.setlists s
        where s.id = setlist
          and private.is_org_member(s.organization_id)
          and (s.user_id = auth.uid() or s.visibility = 'public'))
$$;

create function private.owns_setlist(setlist uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.setlists s where s.id = setlist and s.user_id = auth.uid())
$$;

-- Library ------------------------------------------------------------------------------------------------

-- The signed-in user's e-mail address is on the library administrators' list.
create function private.is_library_admin() returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (
        select 1
        from auth.users u
        join public.library_admins a on a.email = lower(u.email)
        where u.id = auth.uid())
$$;

-- The same, for the program to ask.
create function public.is_library_admin() returns boolean
language sql stable security invoker set search_path = ''
as $$
    select private.is_library_admin()
$$;

-- Notifications --------------------------------------------------------------------------------------------

-- A notification to another user is allowed about a service that the sender may change, and only to a
-- user assigned in it (to a role or an item).
create function private.may_notify(recipient uuid, service uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select private.can_write_service(service)
       and (exists (select 1
                    from public.service_assignments a
                    join public.organization_members m on m.id = a.member_id
                    where a.service_id = service and m.user_id = recipient)
            or exists (select 1
                       from public.service_items i
                       join public.organization_members m on m.id = i.assigned_to
                       where i.service_id = service and m.user_id = recipient))
$$;

revoke all on all functions in schema private from public;
grant execute on all functions in schema private to anon, authenticated, service_role;

-- Policies -------------------------------------------------------------------------------------------------

alter table public.profiles enable row level security;
alter table public.organizations enable row level security;
alter table public.branches enable row level security;
alter table public.organization_members enable row level security;
alter table public.services enable row level security;
alter table public.service_items enable row level security;
alter table public.service_assignments enable row level security;
alter table public.artists enable row level security;
alter table public.albums enable row level security;
alter table public.songs enable row level security;
alter table public.setlists enable row level security;
alter table public.setlist_songs enable row level security;
alter table public.notifications enable row level security;
alter table public.library_admins enable row level security; -- no policy: the service role only

-- Profiles: one's own and those of fellow members; only one's own is changed, and not its role.
create policy "profiles: own or fellow members" on public.profiles for select to authenticated
    using (id = auth.uid() or private.shares_org_with(id));
create policy "profiles: update own" on public.profiles for update to authenticated
    using (id = auth.uid()) with check (id = auth.uid());
revoke insert, update, delete on public.profiles from anon, authenticated;
grant update (username, full_name, avatar_url, birthday, contact_number, address)
    on public.profiles to authenticated;

-- Organisations, branches and memberships: visible to the organisation's members; managed outside the
-- program (service role).
create policy "organizations: members" on public.organizations for select to authenticated
    using (private.is_org_member(id) or owner_id = auth.uid());
create policy "branches: members" on public.branches for select to authenticated
    using (private.is_org_member(organization_id));
create policy "organization_members: own rows and fellow members" on public.organization_members
    for select to authenticated
    using (user_id = auth.uid() or private.is_org_member(organization_id));

-- Services and their items and assignments.
create policy "services: read" on public.services for select to authenticated
    using (private.can_read_service_scope(organization_id, branch_id));
create policy "services: insert" on public.services for insert to authenticated
    with check (private.can_write_service_scope(organization_id, branch_id));
create policy "services: update" on public.services for update to authenticated
    using (private.can_write_service_scope(organization_id, branch_id))
    with check (private.can_write_service_scope(organization_id, branch_id));
create policy "services: delete" on public.services for delete to authenticated
    using (private.can_write_service_scope(organization_id, branch_id));

create policy "service_items: read" on public.service_items for select to authenticated
    using (private.can_read_service(service_id));
create policy "service_items: insert" on public.service_items for insert to authenticated
    with check (private.can_write_service(service_id)
                and (assigned_to is null or private.is_member_of_service_org(assigned_to, service_id)));
create policy "service_items: update" on public.service_items for update to authenticated
    using (private.can_write_service(service_id))
    with check (private.can_write_service(service_id)
                and (assigned_to is null or private.is_member_of_service_org(assigned_to, service_id)));
create policy "service_items: delete" on public.service_items for delete to authenticated
    using (private.can_write_service(service_id));

create policy "service_assignments: read" on public.service_assignments for select to authenticated
    using (private.can_read_service(service_id));
create policy "service_assignments: insert" on public.service_assignments for insert to authenticated
    with check (private.can_write_service(service_id) and private.is_member_of_service_org(member_id, service_id));
create policy "service_assignments: update" on public.service_assignments for update to authenticated
    using (private.can_write_service(service_id))
    with check (private.can_write_service(service_id) and private.is_member_of_service_org(member_id, service_id));
create policy "service_assignments: delete" on public.service_assignments for delete to authenticated
    using (private.can_write_service(service_id));

-- The shared library: everybody reads (also before signing in); library administrators write.
create policy "artists: read" on public.artists for select to anon, authenticated using (true);
create policy "artists: administrators insert" on public.artists for insert to authenticated
    with check (private.is_library_admin());
create policy "artists: administrators update" on public.artists for update to authenticated
    using (private.is_library_admin()) with check (private.is_library_admin());
create policy "artists: administrators delete" on public.artists for delete to authenticated
    using (private.is_library_admin());

create policy "albums: read" on public.albums for select to anon, authenticated using (true);
create policy "albums: administrators insert" on public.albums for insert to authenticated
    with check (private.is_library_admin());
create policy "albums: administrators update" on public.albums for update to authenticated
    using (private.is_library_admin()) with check (private.is_library_admin());
create policy "albums: administrators delete" on public.albums for delete to authenticated
    using (private.is_library_admin());

create policy "songs: read" on public.songs for select to anon, authenticated using (true);
create policy "songs: administrators insert" on public.songs for insert to authenticated
    with check (private.is_library_admin());
create policy "songs: administrators update" on public.songs for update to authenticated
    using (private.is_library_admin()) with check (private.is_library_admin());
create policy "songs: administrators delete" on public.songs for delete to authenticated
    using (private.is_library_admin());

-- Setlists: one's own and the organisation's public ones are visible; only the owner changes them.
create policy "setlists: own or public in the organisation" on public.setlists for select to authenticated
    using (private.is_org_member(organization_id) and (user_id = auth.uid() or visibility = 'public'));
create policy "setlists: create own" on public.setlists for insert to authenticated
    with check (user_id = auth.uid() and private.is_org_member(organization_id));
create policy "setlists: owner updates" on public.setlists for update to authenticated
    using (user_id = auth.uid())
    with check (user_id = auth.uid() and private.is_org_member(organization_id));
create policy "setlists: owner deletes" on public.setlists for delete to authenticated
    using (user_id = auth.uid());

create policy "setlist_songs: read with the setlist" on public.setlist_songs for select to authenticated
    using (private.can_read_setlist(setlist_id));
create policy "setlist_songs: owner inserts" on public.setlist_songs for insert to authenticated
    with check (private.owns_setlist(setlist_id));
create policy "setlist_songs: owner updates" on public.setlist_songs for update to authenticated
    using (private.owns_setlist(setlist_id)) with check (private.owns_setlist(setlist_id));
create policy "setlist_songs: owner deletes" on public.setlist_songs for delete to authenticated
    using (private.owns_setlist(setlist_id));

-- Notifications: the recipient reads, marks and removes them; a sender writes them under their own
-- name, to themselves or to the users assigned in a service that the sender may change.
create policy "notifications: recipient reads" on public.notifications for select to authenticated
    using (user_id = auth.uid());
create policy "notifications: recipient marks" on public.notifications for update to authenticated
    using (user_id = auth.uid()) with check (user_id = auth.uid());
create policy "notifications: recipient deletes" on public.notifications for delete to authenticated
    using (user_id = auth.uid());
create policy "notifications: send" on public.notifications for insert to authenticated
    with check (created_by = auth.uid()
                and (user_id = auth.uid() or private.may_notify(user_id, related_id)));
revoke update on public.notifications from anon, authenticated;
grant update (is_read) on public.notifications to authenticated;
