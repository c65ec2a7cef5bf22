"""Builds hash-and-displace tables for config/perfect_hash.h (same arithmetic, 64-bit)."""

MASK = (1 << 64) - 1


def fnv1a(key: bytes) -> int:
    h = 14695981039346656037
    for c in key:
        h ^= c
        h = (h * 1099511628211) & MASK
    return h


def mix(h: int, seed: int) -> int:
    x = h ^ seed
    x ^= x >> 33
    x = (x * 0xFF51AFD7ED558CCD) & MASK
    x ^= x >> 33
    return x


def build(keys):
    """Returns (seeds, slots) so that every key lands on a distinct slot holding its index."""
    if len(set(keys)) != len(keys):
        raise ValueError("duplicate keys")
    if not keys:
        return [0], [-1]
    encoded = [k.encode("utf-8") for k in keys]
    hashes = [fnv1a(k) for k in encoded]
    bucket_count = max(1, (len(keys) + 3) // 4)
    slot_count = len(keys) + (len(keys) + 3) // 4
    buckets = [[] for _ in range(bucket_count)]
    for index, h in enumerate(hashes):
        buckets[h % bucket_count].append(index)
    seeds = [0] * bucket_count
    slots = [-1] * slot_count
    for b in sorted(range(bucket_count), key=lambda b: -len(buckets[b])):
        members = buckets[b]
        if not members:
            continue
        for seed in range(1, 1 << 24):
            wanted = [mix(hashes[i], seed) % slot_count for i in members]
            if len(set(wanted)) == len(wanted) and all(slots[s] == -1 for s in wanted):
                for i, s in zip(members, wanted):
                    slots[s] = i
                seeds[b] = seed
                break
        else:
            raise RuntimeError("no seed found")
    return seeds, slots


def lookup(seeds, slots, key):
    h = fnv1a(key.encode("utf-8"))
    return slots[mix(h, seeds[h % len(seeds)]) % len(slots)]
