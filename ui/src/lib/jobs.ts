// Ids for long jobs of the core that the page may cancel (cancel_job): unique within a session,
// which is as long as the core keeps a job.
let counter = 0;

export function newJobId(kind: string): string {
  counter += 1;
  return `${kind}-${Date.now().toString(36)}-${counter}`;
}
