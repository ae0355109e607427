"""A pure-Python reference model of Journal.retire_output, written straight from the rules of the
retirement pass, for the differential test and the benchmark.

The journal is a list of rows, each a dict with the keys "inv" (a list of the 14 invocation fields),
"enqueued_order", "queue_state", "bind_order" and "settle_order" (None when absent); the four tables
are lists of records, each a list of fields. `retire_output` changes them in place as the native
method changes its journal and tables, and returns what the native method returns. Relationship IDs
stay Python strings here; the native code interns them, which must not change any outcome.
"""


class UnsupportedRetirement(Exception):
    pass


WIDTHS = (8, 5, 13, 11)


def _str_id(value):
    if type(value) is not str:
        raise UnsupportedRetirement("relationship IDs require exact str values")
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        raise UnsupportedRetirement("relationship ID is not representable as UTF-8") from None
    return value


def _opt_str(value):
    return None if value is None else _str_id(value)


def _u64(value):
    if type(value) is not int:
        raise UnsupportedRetirement("relationship IDs and orders require exact int values")
    if not 0 <= value < 2**64:
        raise UnsupportedRetirement("relationship IDs and orders must fit u64")
    return value


def _opt_u64(value):
    return None if value is None else _u64(value)


def _set_members(value):
    if not isinstance(value, set):
        raise TypeError(f"'{type(value).__qualname__}' object cannot be cast as 'set'")
    return list(value)


def _closure(start, parents, inv_by_render, invocations, link_targets):
    result = set(start)
    work = list(result)
    while work:
        f = work.pop()
        gathered = []
        if f in parents:
            gathered.append(parents[f])
        for i in inv_by_render.get(f, ()):
            gathered.append(invocations[i]["parent_id"])
            gathered.extend(invocations[i]["selectors"])
        gathered.extend(link_targets.get(f, ()))
        for g in gathered:
            if g not in result:
                result.add(g)
                work.append(g)
    return result


def retire_output(journal, active, tables, inputs, order, states):
    if len(tables) != 4 or len(inputs) != 5 or len(states) != 5:
        raise ValueError("retirement needs four tables, five inputs and five states")
    for table, width in zip(tables, WIDTHS):
        if any(len(record) != width for record in table):
            raise ValueError("unexpected ownership table width")
    rel_table, link_table, fill_table, region_table = tables
    _u64(order)
    captured, retired, queue_retired, queue_failed = states[:4]
    root = _str_id(inputs[0])
    cutoff = _u64(inputs[1])
    for member in _set_members(inputs[2]):
        _str_id(member)
    kept_ids = {_str_id(m) for m in _set_members(inputs[3])}
    kept_region_ids = {_u64(m) for m in _set_members(inputs[4])}

    invocations = []
    for row in journal:
        f = row["inv"]
        inv = {"invocation_id": _u64(f[0]), "order": _u64(f[1]), "parent_id": _str_id(f[2]),
               "render_id": _opt_str(f[9]), "region_id": _opt_u64(f[10])}
        if not isinstance(f[12], tuple):
            raise TypeError(f"'{type(f[12]).__qualname__}' object cannot be cast as 'tuple'")
        inv["selectors"] = [_str_id(s) for s in f[12]]
        invocations.append(inv)
    relationships = [{"order": _u64(r[0]), "relationship_id": _str_id(r[1]), "parent_id": _opt_str(r[5]),
                      "active": bool(r[7] == active)} for r in rel_table]
    links = [{"order": _u64(r[0]), "invocation_id": _u64(r[1]), "target_id": _str_id(r[2]),
              "source_id": _str_id(r[3])} for r in link_table]
    fills = []
    for r in fill_table:
        if type(r[3]) is not str:
            raise UnsupportedRetirement("slot names require exact str values")
        fills.append({"fill_id": _u64(r[0]), "order": _u64(r[1]), "parent_id": _opt_str(r[5]),
                      "owner_id": _opt_str(r[9])})
    regions = [{"region_id": _u64(r[0]), "order": _u64(r[1]), "fill_id": _u64(r[2]), "owner_id": _opt_str(r[3]),
                "parent_region_id": _opt_u64(r[7]), "captured": bool(r[10] == captured)} for r in region_table]

    # The index.
    parents = {}
    for r in relationships:
        if r["parent_id"] is not None:
            parents[r["relationship_id"]] = r["parent_id"]
    seen = set()
    inv_by_parent, inv_by_render, inv_by_region = {}, {}, {}
    for i, inv in enumerate(invocations):
        if inv["invocation_id"] in seen:
            raise ValueError("duplicate invocation ID")
        seen.add(inv["invocation_id"])
        inv_by_parent.setdefault(inv["parent_id"], []).append(i)
        if inv["render_id"] is not None:
            inv_by_render.setdefault(inv["render_id"], []).append(i)
        if inv["region_id"] is not None:
            inv_by_region.setdefault(inv["region_id"], []).append(i)
    link_targets = {}
    for link in links:
        link_targets.setdefault(link["source_id"], []).append(link["target_id"])
    seen = set()
    for fill in fills:
        if fill["fill_id"] in seen:
            raise ValueError("duplicate fill ID")
        seen.add(fill["fill_id"])
    region_by_id, regions_by_owner, regions_by_parent, regions_by_fill = {}, {}, {}, {}
    for i, region in enumerate(regions):
        if region["region_id"] in region_by_id:
            raise ValueError("duplicate region ID")
        region_by_id[region["region_id"]] = i
        regions_by_fill.setdefault(region["fill_id"], []).append(i)
        if region["owner_id"] is not None:
            regions_by_owner.setdefault(region["owner_id"], []).append(i)
        if region["parent_region_id"] is not None:
            regions_by_parent.setdefault(region["parent_region_id"], []).append(i)

    # Upward propagation.
    kept = set(kept_ids)
    for x in kept_region_ids:
        if x in region_by_id:
            region = regions[region_by_id[x]]
            if region["order"] <= cutoff and region["owner_id"] is not None:
                kept.add(region["owner_id"])
    kept_relationships = _closure(kept, parents, inv_by_render, invocations, link_targets)
    kept_regions = set(kept_region_ids)
    for t in kept_relationships:
        for i in inv_by_render.get(t, ()):
            if invocations[i]["order"] <= cutoff and invocations[i]["region_id"] is not None:
                kept_regions.add(invocations[i]["region_id"])
    work = list(kept_regions)
    while work:
        x = work.pop()
        if x in region_by_id:
            parent = regions[region_by_id[x]]["parent_region_id"]
            if parent is not None and parent not in kept_regions:
                kept_regions.add(parent)
                work.append(parent)
    root_lineage = _closure({root}, parents, inv_by_render, invocations, link_targets)

    # Candidates, through the caller's set methods.
    remaining = inputs[2].copy().difference(set(kept_relationships)).difference(set(root_lineage))
    candidates = [_str_id(m) for m in _set_members(remaining)]

    # The walk.
    retired_relationships = set(candidates)
    retired_invocation_ids, reached_region_ids, retired_fill_ids = set(), set(), set()
    relationship_queue = [root] + candidates
    render_queue = list(candidates)
    region_queue = []
    done = (set(), set(), set())
    retired_invocations = []

    def visit_invocation(i):
        inv = invocations[i]
        if inv["order"] > cutoff:
            return
        if inv["render_id"] is not None and inv["render_id"] in kept_relationships:
            return
        if inv["invocation_id"] in retired_invocation_ids:
            return
        retired_invocation_ids.add(inv["invocation_id"])
        retired_invocations.append(i)
        r = inv["render_id"]
        if r is not None and r not in retired_relationships:
            retired_relationships.add(r)
            relationship_queue.append(r)
            render_queue.append(r)

    def visit_region(i):
        region = regions[i]
        if region["region_id"] in kept_regions or region["order"] > cutoff:
            return
        if region["region_id"] not in reached_region_ids:
            reached_region_ids.add(region["region_id"])
            region_queue.append(region["region_id"])

    def drain(queue, processed, each):
        while queue:
            item = queue.pop()
            if item in processed:
                continue
            processed.add(item)
            each(item)

    def phase_a(r):
        for i in regions_by_owner.get(r, ()):
            visit_region(i)
        for i in inv_by_parent.get(r, ()):
            visit_invocation(i)

    def phase_b(r):
        for i in inv_by_render.get(r, ()):
            visit_invocation(i)

    def phase_c(x):
        for i in regions_by_parent.get(x, ()):
            visit_region(i)
        for i in inv_by_region.get(x, ()):
            visit_invocation(i)

    while relationship_queue or render_queue or region_queue:
        drain(relationship_queue, done[0], phase_a)
        drain(render_queue, done[1], phase_b)
        drain(region_queue, done[2], phase_c)

    # Classification.
    retired_rel_rows, active_owners = [], {}
    for i, r in enumerate(relationships):
        if r["order"] <= cutoff and r["relationship_id"] in retired_relationships:
            retired_rel_rows.append(i)
        elif r["active"]:
            active_owners[r["relationship_id"]] = i
    retired_link_rows = [i for i, link in enumerate(links) if link["order"] <= cutoff and (
        link["invocation_id"] in retired_invocation_ids or link["source_id"] in retired_relationships)]
    retired_fill_rows, fill_moves, region_moves = [], [], []
    for i, fill in enumerate(fills):
        if fill["order"] > cutoff:
            continue
        placed = regions_by_fill.get(fill["fill_id"], [])
        if placed:
            live = [j for j in placed if regions[j]["order"] > cutoff and regions[j]["captured"]]
            if live:
                if not active_owners:
                    owner = root
                elif fill["owner_id"] is not None and fill["owner_id"] in active_owners:
                    owner = fill["owner_id"]
                else:
                    owner = next((regions[j]["owner_id"] for j in live if regions[j]["owner_id"] is not None
                                  and regions[j]["owner_id"] in active_owners), root)
                fill_moves.append((i, owner, active_owners.get(owner)))
                for j in live:
                    if not (regions[j]["owner_id"] is not None and regions[j]["owner_id"] in active_owners):
                        region_moves.append((j, owner))
                continue
            if any(regions[j]["region_id"] in kept_regions for j in placed):
                continue
        elif fill["owner_id"] is not None and fill["owner_id"] in kept_ids:
            continue
        parent, owner = fill["parent_id"], fill["owner_id"]
        if (parent is not None and (parent == root or parent in retired_relationships)) or (
                owner is not None and owner in retired_relationships):
            retired_fill_ids.add(fill["fill_id"])
            retired_fill_rows.append(i)
    retired_region_rows = [i for i, region in enumerate(regions) if region["order"] <= cutoff and (
        region["region_id"] in reached_region_ids or region["fill_id"] in retired_fill_ids)]

    # Journal rows, in the iteration order of a set of their invocation IDs.
    id_set = set()
    row_of = {}
    for i in retired_invocations:
        id_set.add(invocations[i]["invocation_id"])
        row_of[invocations[i]["invocation_id"]] = i
    counter = order
    for invocation_id in id_set:
        row = journal[row_of[invocation_id]]
        row["inv"][13] = retired
        if not (row["queue_state"] == queue_failed):
            counter = counter + 1
            row["settle_order"] = counter
            row["queue_state"] = queue_retired

    # Write-back.
    for i in retired_rel_rows:
        rel_table[i][7] = retired
    for i in retired_link_rows:
        link_table[i][4] = retired
    moved = []
    for i, owner, owner_row in fill_moves:
        record = fill_table[i]
        moved.append((owner, record[3], record[0]))
        record[9] = owner
        record[10] = None if owner_row is None else rel_table[owner_row][2]
        record[12] = active
    for j, owner in region_moves:
        if region_table[j][7] is None:
            region_table[j][8] = owner
        region_table[j][3] = owner
    for i in retired_fill_rows:
        fill_table[i][12] = retired
    for j in retired_region_rows:
        region_table[j][10] = states[4]
    return (moved, counter, bool(region_moves))
