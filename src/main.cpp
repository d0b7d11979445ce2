#include "app/run.hpp"

int main() { return quarn::run(); }
