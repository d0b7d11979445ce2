// The text form of a failure: the core rejects with its error text, which stays
// unchanged; an error raised in the page reads "Error: " and its message.
export function errorText(error: unknown): string {
  return String(error);
}

/** Shows a failure in the environment's message box without waiting for it. */
export function alertFailure(lead: string, error: unknown): void {
  window.alert(lead + errorText(error));
}
