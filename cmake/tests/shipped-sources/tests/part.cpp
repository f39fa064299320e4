// A source of the shipped-sources check's fixture, in its tests/ folder.
