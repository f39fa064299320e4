// Filled in by the dispatch-table owner.
