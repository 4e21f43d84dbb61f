#!/usr/bin/env python3
"""The policy's JSON Schema against the service's reader: every case of policy_cases.json that a
schema can judge gets the reader's verdict from the schema too, and where both refuse a file, the
schema's refusal lies on the path to the member the reader names. Cases only the reader can judge
are skipped, each by name.

Usage: policy_schema_test.py SCHEMA CASES
"""

import json
import sys

try:
    import jsonschema
except ImportError:
    print("FAIL: python3-jsonschema is not installed (scripts/install-deps installs it)")
    sys.exit(1)


def pointer(path):
    return "".join("/" + str(step).replace("~", "~0").replace("/", "~1") for step in path)


def on_one_path(schema_pointer, reader_pointer):
    """Whether the schema's error and the reader's lie on one path: at the same member, or one
    at a member that holds the other (a missing member is the object's error to a schema; a
    wrong time of day is the day's to the reader)."""
    shorter, longer = sorted((schema_pointer, reader_pointer), key=len)
    return longer == shorter or longer.startswith(shorter + "/")


def missing_descriptions(schema, at="#"):
    """Members of the schema's objects without a description for administrators."""
    missing = []
    if isinstance(schema, dict):
        for name, member in schema.get("properties", {}).items():
            if "description" not in member:
                missing.append(f"{at}/properties/{name}")
        for key, value in schema.items():
            if key == "if":  # a condition, not a member
                continue
            missing += missing_descriptions(value, f"{at}/{key}")
    elif isinstance(schema, list):
        for index, value in enumerate(schema):
            missing += missing_descriptions(value, f"{at}/{index}")
    return missing


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        schema = json.load(file)
    with open(sys.argv[2], encoding="utf-8") as file:
        cases = json.load(file)["cases"]

    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = []
    if "$id" not in schema:
        failures.append("the schema has no $id")
    failures += [f"{where} has no description" for where in missing_descriptions(schema)]

    checked = 0
    for case in cases:
        name = case["name"]
        if "reader_only" in case:
            print(f"skip (the reader alone can judge it): {name}: {case['reader_only']}")
            continue
        checked += 1
        if "text" in case:
            try:
                document = json.loads(case["text"])
            except json.JSONDecodeError:
                if case["valid"]:
                    failures.append(f"{name}: not JSON, yet valid to the reader")
                continue
        else:
            document = case["policy"]
        errors = list(validator.iter_errors(document))
        if case["valid"] and errors:
            failures.append(f"{name}: valid to the reader, refused by the schema at {pointer(errors[0].absolute_path)}: {errors[0].message}")
        elif not case["valid"] and not errors:
            failures.append(f"{name}: refused by the reader at {case['pointer']}, valid to the schema")
        elif not case["valid"] and not any(on_one_path(pointer(error.absolute_path), case["pointer"]) for error in errors):
            places = ", ".join(pointer(error.absolute_path) or '""' for error in errors)
            failures.append(f"{name}: the reader refuses {case['pointer']}, the schema only {places}")

    for failure in failures:
        print(f"FAIL: {failure}")
    print(f"{checked} cases checked against the schema, {len(cases) - checked} left to the reader")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
