"""The C interface generator: the table's rows (table.py) and one emitter per output file."""
