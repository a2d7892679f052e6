// Holds the headers every test executable includes, compiled once (solvane_test_headers); linked
// with the shared test entry point, it runs no test of its own.
