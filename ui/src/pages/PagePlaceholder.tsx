// Stand-in for a page whose own component is not part of the page yet: it
// shows the page's name so that navigation can be seen and tested.
export function PagePlaceholder({ id, label }: { id: string; label: string }) {
  return (
    <div className="page" data-page={id}>
      <header className="page-header">
        <h1>{label}</h1>
      </header>
    </div>
  );
}
