"""Strict JSON for the black-box tests: a duplicate key or a NaN/Infinity constant is an error, not a
silently accepted document."""
import json


def _no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError('duplicate key in %r' % keys)
    return dict(pairs)


def _reject_constant(name):
    raise ValueError('non-standard constant ' + name)


def loads(raw):
    """The document in raw (UTF-8 bytes)."""
    return json.loads(raw.decode('utf-8'), object_pairs_hook=_no_duplicates, parse_constant=_reject_constant)
