#include "startup/run.hpp"

int main() { return quarn::run(); }
