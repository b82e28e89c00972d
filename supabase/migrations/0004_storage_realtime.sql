-- Storage buckets and realtime publication.

-- Public buckets: pictures of the shared library (written by library administrators), the program's
-- releases and the Bible files (written by the project's operators with the service role).
insert into storage.buckets (id, name, public)
values ('songs', 'songs', true),
       ('albums', 'albums', true),
       ('artists', 'artists', true),
       ('app-releases', 'app-releases', true),
       ('bible-versions', 'bible-versions', true)
on conflict (id) do nothing;

create policy "library pictures: read" on storage.objects for select to anon, authenticated
    using (bucket_id in ('songs', 'albums', 'artists', 'app-releases', 'bible-versions'));
create policy "library pictures: administrators upload" on storage.objects for insert to authenticated
    with check (bucket_id in ('songs', 'albums', 'artists') and private.is_library_admin());
create policy "library pictures: administrators replace" on storage.objects for update to authenticated
    using (bucket_id in ('songs', 'albums', 'artists') and private.is_library_admin())
    with check (bucket_id in ('songs', 'albums', 'artists') and private.is_library_admin());
create policy "library pictures: administrators delete" on storage.objects for delete to authenticated
    using (bucket_id in ('songs', 'albums', 'artists') and private.is_library_admin());

-- The planning tab follows changes to an organisation's members.
alter table public.organization_members replica identity full;
alter publication supabase_realtime add table public.organization_members;
