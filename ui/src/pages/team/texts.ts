// Texts of the team page and the player card.
export const title = 'Team';
export const subtitle = 'Spieler mit Rang auf dem Quarn-Server';
export const membersSeparator = ' · ';
export const members = (n: number) => `${n} Mitglieder`;
export const loading = 'Lade Team-Liste...';
export const loadFailed = 'Team-Liste konnte nicht geladen werden: ';
export const noList = 'Die Team-Liste ist gerade nicht lesbar.';
