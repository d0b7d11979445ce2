// Keeps the support library non-empty before any fake service exists.
